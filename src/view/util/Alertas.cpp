#include "Alertas.h"

#include "Salida.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace Alertas {

namespace {

QMessageBox::Icon iconoDe(Tipo tipo) {
    switch (tipo) {
        case Tipo::Informacion: return QMessageBox::Information;
        case Tipo::Advertencia: return QMessageBox::Warning;
        case Tipo::Error: return QMessageBox::Critical;
        case Tipo::Confirmacion: return QMessageBox::Question;
        case Tipo::Ninguno: break;
    }
    return QMessageBox::NoIcon;
}

QString nombreDe(const Boton& boton) {
    if (!boton.nombre.isEmpty()) return boton.nombre;
    QString base;
    for (const QChar c : boton.texto) {
        if (c.isLetterOrNumber()) base.append(c);
    }
    return QStringLiteral("boton") + base;
}

const char* kIndicePropio = "indiceBotonPropio";

// What a label needs beyond the advance of its text so that the text is not wrapped again.
constexpr int kHolgura = 4;

// The texts are shown line by line as they are written, without the blanks a line may start with.
QString sinBlancosIniciales(const QString& texto) {
    static const QRegularExpression blancosTrasSalto(QStringLiteral("\n[ \t]+"));
    QString limpio = texto;
    limpio.replace(blancosTrasSalto, QStringLiteral("\n"));
    return limpio;
}

int lineaMasLarga(const QString& texto, const QFontMetrics& medidas) {
    int ancho = 0;
    for (const QString& linea : texto.split(QLatin1Char('\n')))
        ancho = std::max(ancho, medidas.horizontalAdvance(linea));
    return ancho;
}

// Fixes the least width of the alert from the texts it is built with. The toolkit sizes a
// message box from its header alone and recomputes that at every change of its texts; minimum
// widths of its own labels and of its button row, which spans the box, hold through that.
void fijarAncho(QMessageBox* caja) {
    caja->ensurePolished();
    for (const char* nombre : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* etiqueta = caja->findChild<QLabel*>(QString::fromLatin1(nombre));
        if (!etiqueta || etiqueta->text().isEmpty()) continue;
        etiqueta->ensurePolished();
        const int linea = lineaMasLarga(etiqueta->text(), etiqueta->fontMetrics()) + kHolgura;
        etiqueta->setMinimumWidth(std::min(linea, kAnchoMaximoLinea));
    }
    // Title bars draw the title in bold, centred between the window icon and the buttons.
    QFont fuenteTitulo = QApplication::font("QMdiSubWindowTitleBar");
    fuenteTitulo.setBold(true);
    const int titulo = QFontMetrics(fuenteTitulo).horizontalAdvance(caja->windowTitle()) + kMarcoTitulo;
    int margenes = 0;
    if (QLayout* capa = caja->layout())
        margenes = capa->contentsMargins().left() + capa->contentsMargins().right();
    // A minimum width given to a widget replaces the one of its contents: the buttons keep theirs.
    if (auto* fila = caja->findChild<QDialogButtonBox*>()) {
        fila->setMinimumWidth(
            std::max(std::max(kAnchoMinimo, titulo) - margenes, fila->minimumSizeHint().width()));
    }
}

// The window an alert is centred on: its parent's window, else the main window.
QWidget* ventanaDeReferencia(const QWidget* caja) {
    if (QWidget* padre = caja->parentWidget()) return padre->window();
    const auto esPrincipal = [caja](QWidget* w) {
        return w && w != caja && w->isVisible() && w->windowType() == Qt::Window &&
               !qobject_cast<QDialog*>(w);
    };
    if (esPrincipal(QApplication::activeWindow())) return QApplication::activeWindow();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (esPrincipal(w)) return w;
    }
    return nullptr;
}

// A message box that opens centred on its reference window (or on the screen) and stays centred
// while that window moves or changes size: the window manager may place the main window only
// after an alert of the start-up has been shown.
class Caja : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    void setDespejar(QWidget* pantalla) { despejar = pantalla; }

protected:
    void showEvent(QShowEvent* evento) override {
        QMessageBox::showEvent(evento);
        if (referencia) referencia->removeEventFilter(this);
        referencia = ventanaDeReferencia(this);
        if (referencia) referencia->installEventFilter(this);
        centrar();
    }

    void hideEvent(QHideEvent* evento) override {
        if (referencia) referencia->removeEventFilter(this);
        referencia = nullptr;
        QMessageBox::hideEvent(evento);
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == referencia && isVisible() &&
            (evento->type() == QEvent::Move || evento->type() == QEvent::Resize)) {
            centrar();
        }
        return QMessageBox::eventFilter(objeto, evento);
    }

private:
    void centrar() {
        QScreen* pantalla = referencia ? referencia->screen() : screen();
        if (!pantalla) return;
        const QRect escritorio = pantalla->availableGeometry();
        const QRect zona = referencia ? referencia->frameGeometry() : escritorio;
        // Until the window manager has framed the alert, take the frame of the reference window.
        QSize tamano = frameGeometry().size();
        if (referencia && frameGeometry() == geometry()) {
            tamano += referencia->frameGeometry().size() - referencia->geometry().size();
        }
        QPoint esquina = zona.center() - QPoint(tamano.width() / 2, tamano.height() / 2);
        esquina.setY(claroDe(esquina.y(), tamano.height(), referencia ? zona & escritorio : escritorio));
        esquina.setX(std::clamp(esquina.x(), escritorio.left(),
                                std::max(escritorio.left(), escritorio.right() + 1 - tamano.width())));
        esquina.setY(std::clamp(esquina.y(), escritorio.top(),
                                std::max(escritorio.top(), escritorio.bottom() + 1 - tamano.height())));
        move(esquina);
    }

    // The top edge of an alert of `alto` whose centred place is `y`: below the contents of the
    // screen to keep clear, or above them, when centred it would cover them and there is room
    // for it inside `limite`; otherwise centred.
    int claroDe(int y, int alto, const QRect& limite) const {
        if (!despejar || !despejar->isVisible() || despejar->childrenRect().isEmpty()) return y;
        const QRect contenido = despejar->childrenRect();
        const QRect ocupado(despejar->mapToGlobal(contenido.topLeft()), contenido.size());
        if (y > ocupado.bottom() + kSeparacion || y + alto + kSeparacion <= ocupado.top()) return y;
        const int abajo = ocupado.bottom() + 1 + kSeparacion;
        if (abajo + alto <= limite.bottom() + 1) {
            // A window manager that frames the alert only once it is placed may put its contents,
            // not its frame, where asked: its title bar, as high as the reference window's,
            // would come over the screen's text.
            if (referencia && frameGeometry() == geometry())
                return abajo + referencia->geometry().top() - referencia->frameGeometry().top();
            return abajo;
        }
        const int arriba = ocupado.top() - kSeparacion - alto;
        if (arriba >= limite.top()) return arriba;
        return y;
    }

    // Between the screen's contents and an alert beside them.
    static constexpr int kSeparacion = 16;

    QPointer<QWidget> referencia;
    QPointer<QWidget> despejar;
};

}  // namespace

QIcon iconoVentana() {
    const QString ruta = QDir::current().filePath(QStringLiteral("mvr/Marvistelo.png"));
    if (!QFileInfo::exists(ruta)) return {};
    QPixmap imagen(ruta);
    if (imagen.isNull()) return {};
    return QIcon(imagen);
}

QMessageBox* crear(const Alerta& alerta, QWidget* padre) {
    auto* caja = new Caja(padre);
    caja->setDespejar(alerta.despejar);
    caja->setWindowModality(Qt::ApplicationModal);
    caja->setIcon(iconoDe(alerta.tipo));
    caja->setWindowTitle(alerta.titulo);
    caja->setWindowIcon(iconoVentana());
    caja->setTextFormat(Qt::PlainText);
    if (!alerta.cabecera.isEmpty()) {
        caja->setText(sinBlancosIniciales(alerta.cabecera));
        if (!alerta.contenido.isEmpty()) caja->setInformativeText(sinBlancosIniciales(alerta.contenido));
    } else {
        caja->setText(sinBlancosIniciales(alerta.contenido));
    }
    // The content may hold names and values from the server or the database: never markup.
    // The toolkit gives the content label no format of its own, so it is set on the label.
    if (auto* contenido = caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        contenido->setTextFormat(Qt::PlainText);

    QMessageBox::StandardButtons estandar = alerta.estandar;
    if (alerta.botones.isEmpty() && estandar == QMessageBox::NoButton) {
        estandar = alerta.tipo == Tipo::Confirmacion ? (QMessageBox::Ok | QMessageBox::Cancel)
                                                     : QMessageBox::Ok;
    }
    caja->setStandardButtons(estandar);

    QAbstractButton* escape = nullptr;
    QPushButton* primeroSeguro = nullptr;
    bool hayPeligroso = false;
    for (int i = 0; i < alerta.botones.size(); ++i) {
        const Boton& b = alerta.botones.at(i);
        QPushButton* boton = caja->addButton(b.texto, b.rol);
        boton->setObjectName(nombreDe(b));
        boton->setProperty(kIndicePropio, i);
        if (!escape && b.rol == QMessageBox::RejectRole) escape = boton;
        if (b.peligroso) {
            // Not even while it has the focus: Enter never presses it.
            boton->setAutoDefault(false);
            hayPeligroso = true;
        } else if (!primeroSeguro) {
            primeroSeguro = boton;
        }
    }
    // Closing the window answers with the first cancel-role button, as pressing it would.
    if (escape) caja->setEscapeButton(escape);
    if (hayPeligroso && primeroSeguro) caja->setDefaultButton(primeroSeguro);
    fijarAncho(caja);
    return caja;
}

Respuesta respuesta(const QMessageBox* caja) {
    Respuesta r;
    QAbstractButton* pulsado = caja->clickedButton();
    if (!pulsado) return r;
    const QVariant indice = pulsado->property(kIndicePropio);
    if (indice.isValid()) {
        r.propio = indice.toInt();
    } else {
        r.estandar = caja->standardButton(pulsado);
    }
    return r;
}

Respuesta mostrar(const Alerta& alerta, QWidget* padre) {
    QMessageBox* caja = crear(alerta, padre);
    caja->exec();
    const Respuesta r = respuesta(caja);
    delete caja;
    return r;
}

void cerrar(QMessageBox* caja) {
    if (!caja || !caja->isVisible()) return;
    if (caja->escapeButton()) {
        caja->close();
    }
    // Without an escape button the toolkit refuses a close request; end the dialog instead.
    if (caja->isVisible()) caja->done(QDialog::Rejected);
}

void cerrarDespues(QMessageBox* caja, int ms) {
    QPointer<QMessageBox> guardada(caja);
    QTimer::singleShot(ms, caja, [guardada] { cerrar(guardada.data()); });
}

void mostrarFatal(const Alerta& alerta, Salida::Causa causa, bool cerrarLector, QWidget* padre) {
    Salida::anunciar(cerrarLector, causa);
    mostrar(alerta, padre);
    Salida::terminar(cerrarLector, causa);
}

Alerta errorBaseDatos() {
    Alerta a;
    a.tipo = Tipo::Error;
    a.titulo = QStringLiteral("Error de lectura");
    a.cabecera = QStringLiteral("Ha ocurrido un error mientras se accedía a su información. \n"
                                "El programa debe cerrarse.");
    a.contenido = QStringLiteral("Si el problema persiste, comuníquese con el soporte técnico de "
                                 "su proveedor del sistema de asistencia.");
    a.estandar = QMessageBox::Ok;
    return a;
}

QString textoTerminalEnEjecucion(const QString& carpeta) {
    return QStringLiteral("Ya hay una terminal en ejecución en esta carpeta: %1").arg(carpeta);
}

Alerta terminalEnEjecucion(const QString& carpeta) {
    Alerta a;
    a.tipo = Tipo::Error;
    a.titulo = QStringLiteral("Terminal en ejecución");
    a.cabecera = QStringLiteral(
        "Ya hay una terminal en ejecución en esta carpeta. \n"
        "El programa debe cerrarse.");
    a.contenido = carpeta;
    a.estandar = QMessageBox::Ok;
    return a;
}

Alerta errorLectura() {
    Alerta a;
    a.tipo = Tipo::Error;
    a.titulo = QStringLiteral("Error de lectura");
    a.cabecera = QStringLiteral("Ha ocurrido un error mientras se accedía a su información.");
    a.contenido = QStringLiteral("Por favor intente nuevamente");
    a.estandar = QMessageBox::Close;
    return a;
}

}  // namespace Alertas
