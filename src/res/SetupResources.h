#pragma once
// Identifiers of the installer executable's own resources, shared by the
// resource script and the code. The package itself (type 256, name 170) is
// added to a built installer by the packer, not by this script.

#define IDD_SETUP_DIALOG 102   // the wizard dialog
#define IDI_SETUP_ICON 128     // the application icon (group icon)
#define IDR_STUB_MARK 171      // RCDATA "zsetup installer stub": the packer's sign of a stub

// Controls of the wizard dialog.
#define IDC_LOGO_FRAME 1000    // hidden frame: where the logo is painted
#define IDC_MESSAGE_TEXT 1001  // welcome text, progress tip, result text
#define IDC_INSTALL_BUTTON 1002
#define IDC_CANCEL_BUTTON 1003
#define IDC_UNINSTALL_BUTTON 1004
#define IDC_FINISH_BUTTON 1005
#define IDC_PROGRESS_BAR 1008
#define IDC_SCOPE_MACHINE 1009  // the choice of scope, for a product that installs either way
#define IDC_SCOPE_USER 1010

// Version of the engine, shown in the executable's version information.
#define SETUP_VERSION_BINARY 2, 0, 0, 0
#define SETUP_VERSION_TEXT "2.0.0.0"
