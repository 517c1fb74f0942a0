#pragma once
// Whether the caller runs with the rights of the Administrators group.

// True when the calling thread's token (the process token when the thread
// impersonates no one) passes an access check against a descriptor that
// grants access to the Administrators alone: a member whose membership is
// filtered away (a limited token) does not count. False when any step of
// the check fails.
bool IsAdministrator();
