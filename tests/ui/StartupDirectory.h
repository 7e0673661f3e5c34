#pragma once

#include <QString>

// A file in the test program's start-up directory, a temporary directory of its own.
QString StartupPath(const QString& name);
