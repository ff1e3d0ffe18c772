#pragma once

#include <QString>

namespace vesk::platform {

// The directory beside the program that holds MONITOR.INI, the instance list
// and the macro file: VESK_SQL_HOME when set, else the executable's directory.
QString programDirectory();
// programDirectory() joined with a file name.
QString programFile(const QString& name);

} // namespace vesk::platform
