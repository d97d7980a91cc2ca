// The program's icon (the drawing installed for the desktop entry), for its windows.
#pragma once

#include <QIcon>

QIcon clientWindowIcon();
