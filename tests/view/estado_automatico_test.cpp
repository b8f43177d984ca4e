/*
 * Exercises the screen that edits the automatic entry (tipo 0) and exit (tipo 1) starts of the
 * seven weekdays, using simulated mouse and keyboard input. A typical test stores rules in the
 * database, opens the screen, queues an answer for the edit dialog and then clicks a cell, which
 * makes that dialog appear. The order matters: abrirPantalla() sets the pointer the table helpers
 * use, and an answer must be registered before the click that needs it. Results are checked at
 * three levels: cell text, the rules the screen holds in memory, and a fresh database read through
 * delTipo(). The last tests check the hour and minute fields alone, without the screen or the
 * database.
 */
#include "PantallaConfiguracionPrueba.h"
#include "bean/AdmsDAO.h"
#include "bean/EstadoAutomaticoRegistroDAO.h"
#include "configuracion/DialogoPeriodos.h"
#include "configuracion/EstadoAutomaticoTableModel.h"
#include "configuracion/EstadoMarcacionAutomaticoOverviewController.h"
#include "persistence/PersistenceExecutor.h"
#include "util/ValidadorUtil.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Controlador = EstadoMarcacionAutomaticoOverviewController;
using Modelo = EstadoAutomaticoTableModel;
using Lista = QList<std::shared_ptr<EstadoAutomaticoRegistro>>;

// Compared in full with the error shown when a start is already taken by the other type, so a
// change to that text has to be made here too.
const QString kConflicto = QStringLiteral(
    "No se puede guardar una hora que ya se encuentra asignada a otro tipo de registro. "
    "Por favor modifique la hora existente e inténtelo nuevamente.");

// The date is a fixed placeholder. The tests compare just the time part or its "HH:mm" text.
QDateTime hora(int h, int m) {
    return QDateTime(QDate(1970, 1, 1), QTime(h, m));
}

// Queries the database again on each call, so it shows what is stored, whereas getEstadosEntrada()
// and getEstadosSalida() show what the screen holds. The tests index the result by weekday:
// position 0 is dia 1, Monday, and position 6 is dia 7, Sunday.
Lista delTipo(int32_t tipo) {
    return EstadoAutomaticoRegistroDAO().obtenerListaEstadoAutomaticoRegistroPorTipo(tipo);
}

// Runs `paso` once the current handler has returned to the event loop (a click whose handler
// waits in a dialog must not be made from inside the driver's own step).
void despues(QObject* contexto, std::function<void()> paso) {
    // A zero timer fires on a later pass of the event loop. With `contexto` as its receiver, the
    // step is dropped if that object is destroyed first, so steps that capture a dialog pointer
    // pass the dialog itself here.
    QTimer::singleShot(0, contexto, std::move(paso));
}

class EstadoAutomatico : public PantallaConfiguracionPrueba {
protected:
    // Has to run before any of the cell helpers, which go through `pantalla`. Data a test wants on
    // screen at opening must be stored before this call.
    Controlador* abrirPantalla() {
        pantalla = abrir<Controlador>(QStringLiteral("EA"), &MainApp::showEstadoAutomatico);
        return pantalla;
    }
    // Tipo 0 picks the entry table and any other value the exit table; the tests pass just 0 and
    // 1.
    QTableView* tabla(int32_t tipo) const {
        return pantalla->findChild<QTableView*>(tipo == 0 ? QStringLiteral("entradaTable")
                                                          : QStringLiteral("salidaTable"));
    }
    // Returns the display text, such as "08:00", or "-" for a period without a start. Rows count
    // from 0, so row 2 is Wednesday.
    QString celda(int32_t tipo, int fila, int columna) const {
        return tabla(tipo)->model()->index(fila, columna).data().toString();
    }
    void pulsarCelda(int32_t tipo, int fila, int columna) {
        QTableView* t = tabla(tipo);
        // visualRect() gives viewport coordinates, which is why the click is sent to the viewport
        // and not to the table view.
        const QRect r = t->visualRect(t->model()->index(fila, columna));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    }
    void pulsarActivar(int32_t tipo, int fila) {
        QTableView* t = tabla(tipo);
        const QRect r = t->visualRect(t->model()->index(fila, Modelo::ColActivar));
        // The check box sits in the middle of its cell, as every cell's content does.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Stores a start through the write executor, as a saved screen would.
    void guardarPeriodos(int32_t tipo, int dia, std::optional<QDateTime> p1, std::optional<QDateTime> p2 = {},
                         std::optional<QDateTime> p3 = {}) {
        // Updates the existing rule of that weekday and creates none. Starts left out of the call
        // are cleared: guardarPeriodos(0, 1, hora(8, 0)) leaves periods 2 and 3 empty whatever
        // they held before.
        for (const auto& e : delTipo(tipo)) {
            if (e->getDia() != dia) continue;
            e->setPeriodo1(p1);
            e->setPeriodo2(p2);
            e->setPeriodo3(p3);
            ASSERT_TRUE(PersistenceExecutor::ejecutar(QStringLiteral("update"), e).ok());
        }
    }
    // The next edit dialog: `paso` gets it once it is on screen and must end with it closed.
    void enDialogo(std::function<void(DialogoPeriodos*)> paso) {
        // Registers the answer and returns at once; the dialog appears later, from the click.
        // `paso` is therefore captured by value, while anything the step itself captures by
        // reference must live until dialogos.esperar() has returned.
        dialogos.alAparecer([this, paso](QWidget* w) {
            auto* d = qobject_cast<DialogoPeriodos*>(w);
            if (!d) {
                // A different window is reported as a failure and closed, so that it does not stay
                // open waiting for an answer the test does not have.
                ADD_FAILURE() << "se esperaba el diálogo de periodos, apareció "
                              << w->windowTitle().toStdString();
                w->close();
                return;
            }
            // Clicks move the focus only in the active window; waited for on the driver's
            // script, never inside the answer.
            QPointer<DialogoPeriodos> dialogo = d;
            // The QPointer turns null when the dialog is destroyed, so a late step does nothing
            // instead of touching a deleted dialog.
            auto seguir = [paso, dialogo] {
                if (dialogo) paso(dialogo);
            };
            // The wait also ends when the dialog is gone, since it could then no longer become
            // active.
            dialogos.pasos().cuando([dialogo] { return !dialogo || dialogo->isActiveWindow(); },
                                    QStringLiteral("el diálogo de periodos se activó"), 5000, seguir)
                .hacer(seguir);
        });
    }
    // The click matters beyond giving focus: entering one of these fields empties it, so the typed
    // text replaces the old value. Typing "6" over "07" leaves "6", which becomes "06" when the
    // focus moves on.
    static void escribir(QLineEdit* campo, const QString& texto) {
        QTest::mouseClick(campo, Qt::LeftButton);
        QTest::keyClicks(campo, texto);
    }

    // Null until abrirPantalla() has run.
    Controlador* pantalla = nullptr;
};

// With the table emptied, opening the screen alone must store fourteen rules. They are read back
// without pressing "guardar", so creation is shown not to depend on saving.
TEST_F(EstadoAutomatico, SinReglasGuardadasCreaSieteDeEntradaYSieteDeSalidaYLasMuestra) {
    instalacion->ejecutarSql("DELETE FROM estado_automatico_registro");
    ASSERT_NE(abrirPantalla(), nullptr);

    const QStringList dias{"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
    for (const int32_t tipo : {0, 1}) {
        SCOPED_TRACE(tipo);
        const Lista guardadas = delTipo(tipo);
        ASSERT_EQ(guardadas.size(), 7);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(guardadas[i]->getDia(), i + 1);
            // Rules created by the screen start active, unlike those of a new installation, which
            // the next test expects to be inactive.
            EXPECT_EQ(guardadas[i]->getActivado(), true);
            EXPECT_FALSE(guardadas[i]->getPeriodo1() || guardadas[i]->getPeriodo2() ||
                         guardadas[i]->getPeriodo3());
        }
        QTableView* t = tabla(tipo);
        ASSERT_EQ(t->model()->rowCount(), 7);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(celda(tipo, i, Modelo::ColDia), dias[i]);
            EXPECT_EQ(t->model()->index(i, Modelo::ColActivar).data(Qt::CheckStateRole).toInt(), Qt::Checked);
            for (int c : {Modelo::ColPeriodo1, Modelo::ColPeriodo2, Modelo::ColPeriodo3})
                EXPECT_EQ(celda(tipo, i, c), QStringLiteral("-"));
        }
        const QStringList cabeceras{"Activar", "Día", "Inicio periodo 1", "Inicio periodo 2",
                                    "Inicio periodo 3"};
        for (int c = 0; c < cabeceras.size(); ++c)
            EXPECT_EQ(t->model()->headerData(c, Qt::Horizontal).toString(), cabeceras[c]);
        // The tests take row i for weekday i + 1, a match that sorting by a column would break.
        EXPECT_FALSE(t->isSortingEnabled());
        EXPECT_FALSE(t->horizontalHeader()->sectionsMovable());
    }
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("tituloEntrada"))->text(),
              QStringLiteral("Estado de entrada automático"));
    EXPECT_EQ(pantalla->findChild<QLabel*>(QStringLiteral("tituloSalida"))->text(),
              QStringLiteral("Estado de salida automático"));
}

// The trigger aborts any insert, so a screen that tried to add rules here would run into a
// database error. The starts are stored by updates, which the trigger does not affect.
TEST_F(EstadoAutomatico, ConSieteReglasPorTipoNoEscribeNadaYMuestraLasGuardadas) {
    guardarPeriodos(0, 3, hora(8, 0), hora(13, 30));
    guardarPeriodos(1, 3, hora(12, 0), std::nullopt, hora(18, 5));
    const Lista antes = delTipo(0) + delTipo(1);
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_altas BEFORE INSERT ON estado_automatico_registro "
        "BEGIN SELECT RAISE(ABORT, 'no se esperaban altas'); END");

    ASSERT_NE(abrirPantalla(), nullptr);

    EXPECT_EQ(pantalla->getEstadosEntrada().size(), 7);
    EXPECT_EQ(pantalla->getEstadosSalida().size(), 7);
    // Row 2 is dia 3, Wednesday, and columns 2 to 4 are the three starts. The exit rule below has
    // a gap in the middle, which shows that a missing period does not shift the later one.
    EXPECT_EQ((QStringList{celda(0, 2, 2), celda(0, 2, 3), celda(0, 2, 4)}),
              (QStringList{"08:00", "13:30", "-"}));
    EXPECT_EQ((QStringList{celda(1, 2, 2), celda(1, 2, 3), celda(1, 2, 4)}),
              (QStringList{"12:00", "-", "18:05"}));
    EXPECT_EQ(tabla(0)->model()->index(0, Modelo::ColActivar).data(Qt::CheckStateRole).toInt(), Qt::Unchecked)
        << "las reglas de una instalación nueva están inactivas";
    EXPECT_EQ((delTipo(0) + delTipo(1)).size(), antes.size());
}

// A type with fewer than seven rules keeps them and gets the missing weekdays.
TEST_F(EstadoAutomatico, UnTipoIncompletoConservaSusReglasYRecibeLosDiasQueFaltan) {
    // Leaves the exit type with dia 1, 3 and 6, so the missing days fall between and after the
    // kept ones and the result must still come back in weekday order.
    instalacion->ejecutarSql("DELETE FROM estado_automatico_registro WHERE tipo = 1 AND dia IN (2, 4, 5, 7)");
    guardarPeriodos(1, 3, hora(17, 45));

    ASSERT_NE(abrirPantalla(), nullptr);

    const Lista salidas = delTipo(1);
    ASSERT_EQ(salidas.size(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(salidas[i]->getDia(), i + 1);
    // Wednesday is a kept rule, with its 17:45 and its inactive state, while Tuesday at position 1
    // is newly created and thus active. The two flags tell a kept rule from one that was deleted
    // and made again.
    EXPECT_EQ(salidas[2]->getPeriodo1()->time(), QTime(17, 45));
    EXPECT_EQ(salidas[2]->getActivado(), false);
    EXPECT_EQ(salidas[1]->getActivado(), true);
    EXPECT_EQ(delTipo(0).size(), 7);
    EXPECT_EQ(tabla(1)->model()->rowCount(), 7);
    EXPECT_EQ(celda(1, 2, Modelo::ColPeriodo1), QStringLiteral("17:45"));
}

TEST_F(EstadoAutomatico, ElDialogoMuestraLosTextosYLasHorasDeLaRegla) {
    guardarPeriodos(1, 5, hora(9, 5), std::nullopt, hora(23, 59));
    ASSERT_NE(abrirPantalla(), nullptr);

    // The answer copies what it sees into this struct because the dialog is closed by the time the
    // expectations run.
    struct Visto {
        QString cabecera;
        QStringList etiquetas, horas, minutos, botones;
        bool iconoVentana = false;
        bool aceptarEnFoco = false;
    } visto;
    enDialogo([&visto](DialogoPeriodos* d) {
        visto.cabecera = d->findChild<QLabel*>(QStringLiteral("cabecera"))->text();
        for (int k = 0; k < 3; ++k) {
            // The object names count periods from 1, while hora() and minuto() take indexes from
            // 0.
            const QString n = QString::number(k + 1);
            visto.etiquetas << d->findChild<QLabel*>(QStringLiteral("etiquetaPeriodo") + n)->text()
                            << d->findChild<QLabel*>(QStringLiteral("separadorPeriodo") + n)->text()
                            << d->findChild<QLabel*>(QStringLiteral("unidadPeriodo") + n)->text();
            visto.horas << d->hora(k)->text();
            visto.minutos << d->minuto(k)->text();
        }
        for (auto* b : d->findChildren<QPushButton*>()) visto.botones << b->text();
        visto.iconoVentana = !d->windowIcon().isNull();
        visto.aceptarEnFoco = d->focusWidget() == d->botonAceptar();
        d->reject();
    });
    // Row 4 is dia 5, Friday, the day stored above.
    pulsarCelda(1, 4, Modelo::ColDia);
    ASSERT_TRUE(dialogos.esperar());

    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Modificación de información"));
    EXPECT_TRUE(dialogos.vistos().last().modal);
    EXPECT_TRUE(visto.iconoVentana);
    EXPECT_EQ(visto.cabecera, QStringLiteral("  Ingrese las horas en las que se establecerá \"Salida\"\n"
                                             "  como tipo de registro por defecto."));
    EXPECT_EQ(visto.etiquetas, (QStringList{"Inicio periodo 1:   ", ":", " hrs.", "Inicio periodo 2:   ", ":",
                                            " hrs.", "Inicio periodo 3:    ", ":", " hrs."}));
    // The 9:05 start is shown padded as "09" and "05", and the missing second period gives two
    // empty fields, not zeros, since "00" would be midnight.
    EXPECT_EQ(visto.horas, (QStringList{"09", "", "23"}));
    EXPECT_EQ(visto.minutos, (QStringList{"05", "", "59"}));
    EXPECT_TRUE(visto.botones.contains(QStringLiteral("Aceptar")));
    // The standard button's text may carry a mnemonic ampersand, so both forms are accepted.
    EXPECT_TRUE(visto.botones.contains(QStringLiteral("&Cancelar")) ||
                visto.botones.contains(QStringLiteral("Cancelar")))
        << visto.botones.join(u',').toStdString();
    EXPECT_TRUE(visto.aceptarEnFoco) << "un campo con el foco se habría vaciado";
}

// Covers the four cells that open the dialog, then two clicks that must not: on a check box and on
// the empty area under the rows.
TEST_F(EstadoAutomatico, SoloLasCeldasDeDiaYPeriodosAbrenElDialogo) {
    ASSERT_NE(abrirPantalla(), nullptr);
    for (int c : {Modelo::ColDia, Modelo::ColPeriodo1, Modelo::ColPeriodo2, Modelo::ColPeriodo3}) {
        SCOPED_TRACE(c);
        enDialogo([](DialogoPeriodos* d) { d->reject(); });
        pulsarCelda(0, 6, c);
        ASSERT_TRUE(dialogos.esperar());
    }
    // Taken after the four expected dialogs, so the later comparison counts just what the next
    // clicks open.
    const int vistos = dialogos.vistos().size();
    pulsarActivar(0, 0);
    // Below the last row: rows are made short so that the table has room left.
    tabla(1)->verticalHeader()->setMinimumSectionSize(5);
    // Seven rows of 8 pixels take 56, so a point 3 pixels above the bottom edge lies below the
    // last row in a viewport taller than that.
    tabla(1)->verticalHeader()->setDefaultSectionSize(8);
    QTest::mouseClick(tabla(1)->viewport(), Qt::LeftButton, {},
                      QPoint(tabla(1)->viewport()->width() / 2, tabla(1)->viewport()->height() - 3));
    // Lets pending events run, so that a dialog opened with a delay would still be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogos.vistos().size(), vistos);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The edited starts reach the rule and its table at once, and the database only with "Guardar".
TEST_F(EstadoAutomatico, AceptarCambiaLaReglaEnMemoriaYGuardarLaEscribe) {
    guardarPeriodos(0, 2, hora(7, 0), hora(12, 0), hora(14, 0));
    ASSERT_NE(abrirPantalla(), nullptr);

    // Starts from 07:00, 12:00 and 14:00 and tries three kinds of edit: both fields retyped
    // (06:30), a field emptied by entering it (period cleared), and just the minutes retyped,
    // which keeps the hour (14:15).
    enDialogo([](DialogoPeriodos* d) {
        escribir(d->hora(0), QStringLiteral("6"));
        escribir(d->minuto(0), QStringLiteral("30"));
        // Only clicked into: emptied, so the period is cleared.
        QTest::mouseClick(d->hora(1), Qt::LeftButton);
        escribir(d->minuto(2), QStringLiteral("15"));
        despues(d, [d] { QTest::mouseClick(d->botonAceptar(), Qt::LeftButton); });
    });
    // The click falls on period 2, yet the dialog edits all three starts of the rule.
    pulsarCelda(0, 1, Modelo::ColPeriodo2);
    ASSERT_TRUE(dialogos.esperar());

    EXPECT_EQ((QStringList{celda(0, 1, 2), celda(0, 1, 3), celda(0, 1, 4)}),
              (QStringList{"06:30", "-", "14:15"}));
    const auto enMemoria = pantalla->getEstadosEntrada()[1];
    EXPECT_EQ(enMemoria->getPeriodo1()->time(), QTime(6, 30));
    EXPECT_FALSE(enMemoria->getPeriodo2().has_value());
    // The new 06:30 is in the table and in memory by now, but the database must still give 07:00.
    EXPECT_EQ(delTipo(0)[1]->getPeriodo1()->time(), QTime(7, 0)) << "nada se escribe antes de Guardar";

    QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("guardar")), Qt::LeftButton);

    const auto guardada = delTipo(0)[1];
    EXPECT_EQ(guardada->getPeriodo1()->time(), QTime(6, 30));
    EXPECT_FALSE(guardada->getPeriodo2().has_value());
    EXPECT_EQ(guardada->getPeriodo3()->time(), QTime(14, 15));
    EXPECT_TRUE(volvioAlMenu());
    // The one window seen is the edit dialog itself.
    EXPECT_EQ(dialogos.vistos().size(), 1) << "Guardar no muestra mensajes";
}

TEST_F(EstadoAutomatico, CancelarElDialogoDejaLaReglaComoEstaba) {
    guardarPeriodos(1, 1, hora(18, 0));
    ASSERT_NE(abrirPantalla(), nullptr);
    enDialogo([](DialogoPeriodos* d) {
        escribir(d->hora(0), QStringLiteral("19"));
        // Found by its standard role, so the test does not depend on the button's text.
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    pulsarCelda(1, 0, Modelo::ColPeriodo1);
    ASSERT_TRUE(dialogos.esperar());
    // The typed 19 must reach neither the table nor the rule in memory, so both are checked.
    EXPECT_EQ(celda(1, 0, Modelo::ColPeriodo1), QStringLiteral("18:00"));
    EXPECT_EQ(pantalla->getEstadosSalida()[0]->getPeriodo1()->time(), QTime(18, 0));
}

// A start of the other type's rule of the same weekday cannot be given again.
TEST_F(EstadoAutomatico, UnaHoraDelOtroTipoElMismoDiaSeRechazaYMarcaSusCampos) {
    guardarPeriodos(0, 1, hora(8, 0), hora(13, 0));
    ASSERT_NE(abrirPantalla(), nullptr);

    struct {
        bool abiertoTrasElError = false;
        QString estiloHora1, estiloMinuto1, estiloHora2;
    } visto;
    // The exit rule for Monday gets 13:00 and 08:00, both already used by Monday's entry rule, in
    // the reverse of their stored order. That shows which pair is marked when two conflict.
    enDialogo([&visto, this](DialogoPeriodos* d) {
        escribir(d->hora(0), QStringLiteral("13"));
        escribir(d->minuto(0), QStringLiteral("00"));
        escribir(d->hora(1), QStringLiteral("08"));
        escribir(d->minuto(1), QStringLiteral("00"));
        // Registered before Accept is pressed, because the error box opens while that click is
        // being handled.
        dialogos.alAparecer([&visto, d](QWidget* alerta) {
            static_cast<QMessageBox*>(alerta)->button(QMessageBox::Close)->click();
            // The fields are read on a later pass of the event loop, after the error box has been
            // answered, to see the dialog still open with its marks. It is then rejected so that
            // the click on the cell can finish.
            despues(d, [&visto, d] {
                visto.abiertoTrasElError = d->isVisible();
                visto.estiloHora1 = d->hora(0)->styleSheet();
                visto.estiloMinuto1 = d->minuto(0)->styleSheet();
                visto.estiloHora2 = d->hora(1)->styleSheet();
                d->reject();
            });
        });
        despues(d, [d] { QTest::mouseClick(d->botonAceptar(), Qt::LeftButton); });
    });
    pulsarCelda(1, 0, Modelo::ColPeriodo1);
    ASSERT_TRUE(dialogos.esperar());

    // The edit dialog comes first and the error box second.
    ASSERT_EQ(dialogos.vistos().size(), 2);
    const auto& error = dialogos.vistos()[1];
    EXPECT_EQ(error.titulo, QStringLiteral("Error"));
    EXPECT_EQ(error.cabecera, kConflicto);
    EXPECT_EQ(error.icono, QMessageBox::Critical);
    EXPECT_TRUE(error.iconoVentana);
    EXPECT_TRUE(visto.abiertoTrasElError);
    // Both pairs conflict; the one found last, going through the other rule's starts in order,
    // is marked: 13:00 of the first pair.
    EXPECT_EQ(visto.estiloHora1, QString::fromLatin1(ValidadorUtil::kEstiloError));
    EXPECT_EQ(visto.estiloMinuto1, QString::fromLatin1(ValidadorUtil::kEstiloError));
    EXPECT_NE(visto.estiloHora2, QString::fromLatin1(ValidadorUtil::kEstiloError));
    EXPECT_EQ(celda(1, 0, Modelo::ColPeriodo1), QStringLiteral("-"));
}

// The conflict rule concerns the other type on the same weekday. The same hour on another day, or
// twice within one rule, must be accepted.
TEST_F(EstadoAutomatico, LaMismaHoraOtroDiaODelMismoTipoSeAcepta) {
    guardarPeriodos(0, 1, hora(8, 0));
    guardarPeriodos(1, 3, hora(8, 0));
    ASSERT_NE(abrirPantalla(), nullptr);
    const struct {
        int32_t tipo;
        int fila;
    } casos[] = {
        {1, 1}, {1, 2}, {0, 3}};  // exit Tuesday; exit Wednesday beside its own 08:00; entry Thursday
    // The cases share one screen, and accepted edits stay in memory from one to the next. The
    // entry case therefore uses Thursday, where the exit rule has no start.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.fila);
        enDialogo([](DialogoPeriodos* d) {
            escribir(d->hora(2), QStringLiteral("08"));
            escribir(d->minuto(2), QStringLiteral("00"));
            despues(d, [d] { QTest::mouseClick(d->botonAceptar(), Qt::LeftButton); });
        });
        pulsarCelda(caso.tipo, caso.fila, Modelo::ColDia);
        ASSERT_TRUE(dialogos.esperar());
        EXPECT_EQ(celda(caso.tipo, caso.fila, Modelo::ColPeriodo3), QStringLiteral("08:00"));
    }
    for (const auto& v : dialogos.vistos()) EXPECT_NE(v.titulo, QStringLiteral("Error"));
}

TEST_F(EstadoAutomatico, GuardarEscribeActivarSalidasPrimeroYVuelveSinMensaje) {
    ASSERT_NE(abrirPantalla(), nullptr);
    // Row 3 is dia 4, Thursday, for entry, and row 6 is dia 7, Sunday, for exit. The entry rule is
    // clicked first, so the expected writing order cannot come from the order of the clicks.
    pulsarActivar(0, 3);
    pulsarActivar(1, 6);
    EXPECT_EQ(pantalla->getEstadosEntrada()[3]->getActivado(), true);
    EXPECT_EQ(pantalla->getEstadosSalida()[6]->getActivado(), true);
    // Every written rule leaves a trace, in writing order.
    instalacion->ejecutarSql("DELETE FROM adms");
    // The adms table serves as a log, with the rule's tipo in direccion and its dia in puerto. It
    // is emptied first, and the trigger is created after the screen has opened, so it holds
    // nothing but the writes of the save.
    instalacion->ejecutarSql(
        "CREATE TRIGGER traza AFTER UPDATE ON estado_automatico_registro "
        "BEGIN INSERT INTO adms (direccion, puerto) VALUES (NEW.tipo, NEW.dia); END");

    QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("guardar")), Qt::LeftButton);

    EXPECT_EQ(delTipo(0)[3]->getActivado(), true);
    EXPECT_EQ(delTipo(1)[6]->getActivado(), true);
    EXPECT_EQ(delTipo(0)[0]->getActivado(), false);
    const auto traza = AdmsDAO().obtenerListaAdms();
    ASSERT_TRUE(traza.has_value());
    // Joins tipo and dia: "17" is the exit rule of Sunday and "04" the entry rule of Thursday.
    QStringList orden;
    for (const auto& t : *traza)
        orden << t->getDireccion().value_or(QString()) + QString::number(*t->getPuerto());
    // The executor leaves unchanged rows alone; of the two changed ones the exit rule goes first.
    EXPECT_EQ(orden, (QStringList{"17", "04"}));
    EXPECT_TRUE(volvioAlMenu());
    EXPECT_TRUE(dialogos.vistos().isEmpty());
}

TEST_F(EstadoAutomatico, CancelarVuelveSinEscribir) {
    ASSERT_NE(abrirPantalla(), nullptr);
    // The click changes the rule in memory; leaving with "cancelar" must not carry that to the
    // database.
    pulsarActivar(0, 0);
    QTest::mouseClick(pantalla->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
    EXPECT_TRUE(volvioAlMenu());
    EXPECT_EQ(delTipo(0)[0]->getActivado(), false);
}

// A rule that cannot be written is not passed over in silence, and takes the others with it:
// the exit rule changed and written before it is not kept either.
TEST_F(EstadoAutomatico, UnaEscrituraFallidaMuestraErrorDeGuardadoYTerminaCerrandoElLector) {
    ASSERT_NE(abrirPantalla(), nullptr);
    // Blocks the update of just one rule, entry on Thursday. The exit rule of Sunday is written
    // before it and is not blocked, so the test can tell whether a write that worked is undone
    // with the one that failed.
    instalacion->ejecutarSql(
        "CREATE TRIGGER sin_cambios BEFORE UPDATE ON estado_automatico_registro "
        "WHEN NEW.tipo = 0 AND NEW.dia = 4 BEGIN SELECT RAISE(ABORT, 'bloqueada'); END");
    pulsarActivar(1, 6);
    pulsarActivar(0, 3);
    // The answer to the error window is set up first, since that window appears as a result of the
    // click on "guardar".
    dialogos.pulsarNombre(QStringLiteral("botonAceptar"));
    ASSERT_TRUE(pulsarYResponder(pantalla->findChild<QPushButton*>(QStringLiteral("guardar"))));

    // Reading true here would mean that the exit write had outlived the failed entry write.
    EXPECT_EQ(delTipo(1)[6]->getActivado(), false) << "nothing of the save is kept";
    EXPECT_EQ(delTipo(0)[3]->getActivado(), false);
    ASSERT_EQ(dialogos.vistos().size(), 1);
    EXPECT_EQ(dialogos.vistos()[0].titulo, QStringLiteral("Error de guardado"));
    EXPECT_EQ(dialogos.vistos()[0].contenido, QStringLiteral("El programa debe cerrarse"));
    EXPECT_EQ(fin.veces, 1);
    EXPECT_TRUE(fin.lectorCerrado);
}

// The table is dropped after the menu has been shown, so the failure happens while the rules are
// being read for the new screen.
TEST_F(EstadoAutomatico, SinTablaDeReglasLaPantallaNoSeCargaYQuedaLaAnteriorConSuHistorial) {
    app->setSecuenciaVistas({"L", "M", "CO"});
    app->showConfiguracionOverview();
    QWidget* menu = app->getPantallaCentral();
    instalacion->ejecutarSql("DROP TABLE estado_automatico_registro");
    dialogos.pulsar(QMessageBox::Close);
    // The test adds the screen's own entry to the history before showing it. After the failed load
    // that entry must be gone again, leaving "CO" last.
    app->getSecuenciaVistas().append(QStringLiteral("EA"));
    ::testing::internal::CaptureStderr();
    app->showEstadoAutomatico();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dialogos.esperar());
    EXPECT_EQ(dialogos.vistos().last().titulo, QStringLiteral("Error de lectura"));
    // Compares widget pointers, so the earlier screen must still be the same object and not a
    // rebuilt one.
    EXPECT_EQ(app->getPantallaCentral(), menu);
    EXPECT_EQ(app->getSecuenciaVistas(), (QStringList{"L", "M", "CO"}));
}

// Codes outside 0 to 3, negative ones included, share one text for an invalid type. The texts are
// compared letter for letter, so a change in tipoTexto() has to be repeated here.
TEST(EstadoAutomaticoTipoTexto, NombreDeCadaTipo) {
    EXPECT_EQ(Controlador::tipoTexto(0), QStringLiteral("Entrada"));
    EXPECT_EQ(Controlador::tipoTexto(1), QStringLiteral("Salida"));
    EXPECT_EQ(Controlador::tipoTexto(2), QStringLiteral("Salida extraordinaria"));
    EXPECT_EQ(Controlador::tipoTexto(3), QStringLiteral("Entrada extraoridnaria"));
    EXPECT_EQ(Controlador::tipoTexto(4), QStringLiteral("Tipo de registro inválido"));
    EXPECT_EQ(Controlador::tipoTexto(-1), QStringLiteral("Tipo de registro inválido"));
}

// The hour and minute fields on their own, in a window of two fields to move the focus between.
class CamposHora : public ::testing::Test {
protected:
    // The window must be active before any click, as focus moves just within an active window.
    // Giving the focus to `otro` makes the first click on `campo` a real entry into it. Both
    // fields belong to the window and are deleted with it.
    void SetUp() override {
        auto* capa = new QVBoxLayout(&ventana);
        campo = new QLineEdit(&ventana);
        otro = new QLineEdit(&ventana);
        capa->addWidget(campo);
        capa->addWidget(otro);
        ventana.show();
        ventana.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        otro->setFocus();
    }
    // Enters the field, types, leaves it; what it shows afterwards.
    QString escribirYSalir(const QString& texto) {
        QTest::mouseClick(campo, Qt::LeftButton);
        QTest::keyClicks(campo, texto);
        // Moving the focus to the other field is what triggers the completing, cutting or emptying
        // of the text.
        QTest::mouseClick(otro, Qt::LeftButton);
        return campo->text();
    }
    QWidget ventana;
    QLineEdit* campo = nullptr;
    QLineEdit* otro = nullptr;
};

// Longer input is cut to its last two digits before the maximum (23 or 59) is applied: "123"
// becomes "23" and is kept, while "1999" becomes "99" and is emptied. A single digit gains a
// leading zero, so "7" gives "07", and an empty field stays empty instead of becoming "00".
TEST_F(CamposHora, AlSalirSeCompletaRecortaOVaciaSegunElMaximo) {
    const struct {
        bool esHora;
        const char* escrito;
        const char* queda;
    } casos[] = {
        {true, "7", "07"},  {true, "25", ""},      {true, "123", "23"}, {true, "23", "23"},
        {true, "00", "00"}, {true, "24", ""},      {true, "", ""},      {true, "1999", ""},
        {false, "5", "05"}, {false, "59", "59"},   {false, "60", ""},   {false, "160", ""},
        {false, "0", "00"}, {false, "1234", "34"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.escrito);
        // A new field for each case keeps the hour and minute handling from being attached to the
        // same field.
        campo = new QLineEdit(&ventana);
        ventana.layout()->addWidget(campo);
        campo->show();
        if (caso.esHora) {
            Controlador::configurarCampoHora(campo);
        } else {
            Controlador::configurarCampoMinuto(campo);
        }
        EXPECT_EQ(escribirYSalir(QString::fromLatin1(caso.escrito)), QString::fromLatin1(caso.queda));
        // Deleting the field also takes it out of the window and its layout, so fields do not pile
        // up over the cases.
        delete campo;
    }
}

// The text and the red border are set by code before the field is entered, so the click alone must
// account for both being cleared.
TEST_F(CamposHora, SoloAceptaDigitosYEntrarVaciaElCampoYQuitaElBordeRojo) {
    Controlador::configurarCampoHora(campo);
    campo->setText(QStringLiteral("12"));
    campo->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloError));
    QTest::mouseClick(campo, Qt::LeftButton);
    EXPECT_EQ(campo->text(), QString());
    EXPECT_EQ(campo->styleSheet(), QString::fromLatin1(ValidadorUtil::kEstiloNormal));
    QTest::keyClicks(campo, QStringLiteral("1a"));
    EXPECT_EQ(campo->text(), QStringLiteral("1"));
    QTest::keyClicks(campo, QStringLiteral("-"));
    EXPECT_EQ(campo->text(), QStringLiteral("1"));
    // The digit rule also holds for text set by code. The whole text is refused and the earlier
    // "1" stays; the valid "9" is not picked out of it.
    campo->setText(QStringLiteral("x9"));
    EXPECT_EQ(campo->text(), QStringLiteral("1"));
}

}  // namespace
