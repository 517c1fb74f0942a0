#pragma once
// The window style inside a dialog template resource, so that a dialog can
// be created from a copy of its template with a style bit taken away (a
// silent run creates its wizard without WS_VISIBLE: never shown, never
// mapped, at any size).
//
// Both layouts are handled: DLGTEMPLATE (style in the first four bytes) and
// DLGTEMPLATEEX (version 1, signature 0xFFFF, style at byte 12); integers
// are little-endian.
#include <cstddef>
#include <cstdint>

// Reads the style; false when the bytes are too short to be a template.
bool ReadTemplateStyle(const uint8_t* bytes, size_t size, uint32_t& style);

// Clears `bits` in the template's style; false (nothing changed) when the
// bytes are too short to be a template.
bool ClearTemplateStyle(uint8_t* bytes, size_t size, uint32_t bits);
