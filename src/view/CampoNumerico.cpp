/*
 * Restores a line edit to its last digits-only text whenever a change leaves another character in
 * it; the signal handler keeps that text alive through a shared pointer.
 */
#include "CampoNumerico.h"

#include <QLineEdit>
#include <memory>

namespace CampoNumerico {

bool sonDigitos(const QString& texto) {
    for (QChar c : texto)
        if (c < u'0' || c > u'9') return false;
    return true;
}

void soloDigitos(QLineEdit* campo) {
    auto anterior = std::make_shared<QString>(campo->text());
    if (!sonDigitos(*anterior)) {
        campo->clear();
        anterior->clear();
    }
    QObject::connect(campo, &QLineEdit::textChanged, campo, [campo, anterior](const QString& nuevo) {
        if (sonDigitos(nuevo)) {
            *anterior = nuevo;
            return;
        }
        const int cursor = campo->cursorPosition();
        const int quitados = nuevo.size() - anterior->size();
        campo->setText(*anterior);  // re-enters with a digit text and keeps it
        // Typing x after the 2 of 1234 gives 12x34 with the cursor at 3; one character was added,
        // so it returns to 2.
        campo->setCursorPosition(qBound(0, cursor - qMax(0, quitados), int(anterior->size())));
    });
}

}  // namespace CampoNumerico
