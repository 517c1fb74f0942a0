#pragma once
// Whether a wizard text fits the control that shows it. The welcome, tip
// and result texts all go into the wizard's message control, 300 x 45
// dialog units at the dialog's font (Tahoma 8): about five lines. The
// width of a text is estimated from a table of Tahoma 8 character widths;
// East Asian characters count twice the average width, as their fonts draw
// them.
#include <string>

#include "CheckReport.h"
#include "ScriptContentCheck.h"

class SetupScript;

// The lines the message control shows in full.
int MessageControlLines();

// The lines `text` takes in the message control when wrapped as a static
// control wraps it: at blanks, between East Asian characters, within a
// word longer than a line, and at each line break ("\n", "\r\n"). An empty
// text takes none.
int WrappedLineCount(const std::u16string& text);

// A warning, with the line count, for each language text of the wizard's
// message control that takes more lines than the control shows.
void CheckWizardTextFit(SetupScript& script, CheckReport& report, const ListCheckOptions& options);
