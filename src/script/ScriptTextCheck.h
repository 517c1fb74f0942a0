#pragma once
// Whether the bytes of a loaded script are text in the encoding its XML
// declaration names. A script saved in another encoding than it declares
// parses all the same, but its texts and paths come out garbled; the
// installer refuses it before anything runs, and the packer's check reports
// the same line.
class SetupScript;

// The first line (from 1) holding bytes that are not valid text in the
// script's declared encoding, or 0 when every line is (or the script has no
// encoding the engine knows, which loading refuses anyway).
int FirstLineNotInEncoding(const SetupScript& script);
