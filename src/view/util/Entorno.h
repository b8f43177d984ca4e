#pragma once

// What the application object needs before any window exists: the toolkit's Spanish texts
// (the labels of its standard buttons, its date pickers), the Spanish locale and the icon font.
namespace Entorno {

// Call once after the QApplication has been built. Problems are reported on the console;
// the program goes on without the missing piece.
void prepararAplicacion();

}  // namespace Entorno
