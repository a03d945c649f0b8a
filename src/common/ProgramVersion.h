#pragma once

#include <QString>

// The program's version, "a.b.c.d", as the build set it (the project version in CMake): what
// `orvik --version`, the information dialog, the order package and the package name show. Every
// program of the folder takes it from here, so all of them tell the same version.
QString ProgramVersionText();
