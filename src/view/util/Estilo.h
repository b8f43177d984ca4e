#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QLineEdit;
class QWidget;

// The shared look of every screen: the style sheet style.css (set once on the main window, so
// every screen below it inherits it) plus what a Qt style sheet cannot draw by itself: the drop
// shadow of the panels of class "borde" and the centred cells of every table (check boxes too).
namespace Estilo {

// Makes the view's resources (style sheet, logo) reachable; safe to call more than once.
void iniciarRecursos();

// The text of style.css from the resources.
QString hojaDeEstilo();

// Applies the shadows, the centred table cells and the background of every style class to
// `raiz` and everything below it. Loaders call it on each screen they show; calling it twice
// changes nothing.
void aplicar(QWidget* raiz);

// Whether the widget carries the style class (the dynamic property "class", blank-separated).
bool tieneClase(const QWidget* widget, const QString& clase);

// Gives the fields the largest font, from the size of `base` down to a readable one, at which
// every field's prompt text fits the width the field is given (its maximum width), so that no
// prompt is cut; where the readable size is still too wide, a narrower width of the same font.
// Call it again whenever the widths change.
void ajustarFuenteAIndicaciones(const QList<QLineEdit*>& campos, const QFont& base);

// The icon-font glyphs (Font Awesome 4.7), loaded by Entorno::prepararAplicacion.
QString familiaIconos();
void fijarFamiliaIconos(const QString& familia);
QFont fuenteIconos(int pixeles);

}  // namespace Estilo
