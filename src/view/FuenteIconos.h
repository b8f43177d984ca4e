#pragma once

#include <QFont>

// The icon font of the screens' glyphs, loaded once from the system's font folder.
namespace FuenteIconos {
QFont fuente();
}
