#pragma once

#include <QString>

class QLineEdit;

// Numeric fields keep only digits: a change that leaves anything else is undone by
// putting the previous text back. The empty text is allowed.
namespace CampoNumerico {
bool sonDigitos(const QString& texto);
void soloDigitos(QLineEdit* campo);
}  // namespace CampoNumerico
