#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the device dialogs, drawn here rather than loaded from files.
namespace DeviceIcons {

// A magnifier over radio waves: search the devices in range.
QIcon Scan();
// A cog wheel: the transport settings.
QIcon Parameters();
// A tick in a green disc: confirm.
QIcon Ok();
// A green arrow down onto a tray: download the sessions from the logger (button size).
QIcon Download();
// The green check mark of a session already in the database, size x size.
QPixmap Checked(int size);

} // namespace DeviceIcons
