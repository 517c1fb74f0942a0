#pragma once
// The packer's commands, one file each. Each takes the arguments after its
// name, prints errors to stderr in one line and returns the exit status.

int CmdPackage(int argc, char** argv);  // ZpackPackage.cpp
int CmdList(int argc, char** argv);     // ZpackList.cpp
int CmdExtract(int argc, char** argv);  // ZpackExtract.cpp
int CmdCheck(int argc, char** argv);    // ZpackCheck.cpp
int CmdBuild(int argc, char** argv);    // ZpackBuild.cpp

// Full help text (all commands).
void PrintUsage(FILE* out);
