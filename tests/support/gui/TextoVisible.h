#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// What a person sees of a text on a screen laid out as it is on view.
namespace TextoVisible {

// Names and surnames as long as the forms take them (40 characters each), in capitals.
inline const QString kNombresLargos = QStringLiteral("MAXIMILIANO BARTOLOMÉ SEBASTIÁN AMBROSIO");
inline const QString kApellidosLargos = QStringLiteral("FERNÁNDEZ IBÁÑEZ DE LA FUENTE ALTAMIRANO");

// A label shows all of its text: every line of it lies inside the label and inside everything
// that holds the label, so nothing of it is cut off by an edge.
inline ::testing::AssertionResult etiquetaEntera(const QLabel* etiqueta) {
    const int m = etiqueta->margin();
    const QRect caja = etiqueta->contentsRect().adjusted(m, m, -m, -m);
    const int banderas = int(etiqueta->alignment()) | (etiqueta->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect texto = etiqueta->fontMetrics().boundingRect(caja, banderas, etiqueta->text());
    const auto falla = [&](const char* donde) {
        return ::testing::AssertionFailure() << '"' << etiqueta->text().toStdString() << "\" needs "
                                             << texto.width() << 'x' << texto.height() << " but " << donde;
    };
    if (!caja.contains(texto)) return falla("the label is ") << caja.width() << 'x' << caja.height();
    for (const QWidget* w = etiqueta; !w->isWindow(); w = w->parentWidget()) {
        const QWidget* padre = w->parentWidget();
        if (!padre->rect().contains(QRect(etiqueta->mapTo(padre, texto.topLeft()), texto.size())))
            return falla("it is cut off by ")
                   << padre->metaObject()->className() << ' ' << padre->objectName().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The same once the screen has laid itself out again for a new text (a bounded wait).
inline ::testing::AssertionResult esperarEtiquetaEntera(const QLabel* etiqueta, int ms = 2000) {
    if (QTest::qWaitFor([etiqueta] { return bool(etiquetaEntera(etiqueta)); }, ms))
        return ::testing::AssertionSuccess();
    return etiquetaEntera(etiqueta);
}

// The x of the field's cursor at `posicion`, as the field draws it.
inline int xCursor(QLineEdit* campo, int posicion) {
    campo->setCursorPosition(posicion);
    // The field scrolls its text when it paints.
    campo->grab();
    return campo->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

// A field shows all of its text: from its beginning to its end without scrolling.
inline ::testing::AssertionResult campoEntero(QLineEdit* campo) {
    const int antes = campo->cursorPosition();
    const int desde = xCursor(campo, 0);
    const int hasta = xCursor(campo, int(campo->text().size()));
    xCursor(campo, antes);
    const int ancho = campo->fontMetrics().horizontalAdvance(campo->text());
    if (hasta - desde >= ancho - 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << campo->text().toStdString() << "\" needs " << ancho
                                         << " but the field shows " << hasta - desde << " of it";
}

// A field shows its text's beginning, when it cannot show all of it: the field keeps the view
// of its text where its cursor is, and a text put in with the cursor at its end shows its end.
inline ::testing::AssertionResult campoDesdeElInicio(QLineEdit* campo) {
    if (campo->cursorPosition() == 0 || campoEntero(campo)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << '"' << campo->text().toStdString() << "\" is shown around position " << campo->cursorPosition()
           << ", not from its beginning";
}

}  // namespace TextoVisible
