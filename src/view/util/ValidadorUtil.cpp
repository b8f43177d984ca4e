/*
 * Ties two line edits together so that each accepts only digits and both share one help prompt.
 * Every text change is checked at once and undone if it breaks the rule, while trimming, the
 * length mark and the prompts wait until a field loses the focus. Each field owns its own filter
 * and knows the other as its pair.
 */
#include "ValidadorUtil.h"

#include "util/TextoUtil.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <memory>

namespace {

const QString& textoAyuda() {
    static const QString t = QStringLiteral("(opcional, sólo números)");
    return t;
}

// Watches the focus of one field; owned by that field.
class FiltroFoco : public QObject {
  public:
    FiltroFoco(QLineEdit* campo, QLineEdit* pareja) : QObject(campo), campo_(campo), pareja_(pareja) {}

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == campo_) {
            if (evento->type() == QEvent::FocusIn) {
                campo_->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloNormal));
            } else if (evento->type() == QEvent::FocusOut) {
                alSalir();
            }
        }
        // The event is only observed; the field still has to handle its own focus change.
        return false;
    }

  private:
    void alSalir() {
        const QString recortado = TextoUtil::recortar(campo_->text());
        if (recortado != campo_->text()) campo_->setText(recortado);
        // Eight characters pass and nine are marked; the mark stays until the field regains the
        // focus.
        if (campo_->text().size() > 8)
            campo_->setStyleSheet(QString::fromLatin1(ValidadorUtil::kEstiloError));
        // The pair may be destroyed first, which empties this QPointer.
        if (pareja_.isNull()) return;
        // Both prompts go only when both fields are filled: "123" beside an empty field leaves the
        // help on both.
        const QString ayuda =
            (campo_->text().isEmpty() || pareja_->text().isEmpty()) ? textoAyuda() : QString();
        campo_->setPlaceholderText(ayuda);
        pareja_->setPlaceholderText(ayuda);
    }

    QLineEdit* campo_;
    QPointer<QLineEdit> pareja_;
};

void instalar(QLineEdit* campo, QLineEdit* pareja) {
    // The last text that held only digits; a change that breaks the rule goes back to it.
    auto previo = std::make_shared<QString>(campo->text());
    QObject::connect(campo, &QLineEdit::textChanged, campo, [campo, previo](const QString& nuevo) {
        static const QRegularExpression soloDigitos(
            QRegularExpression::anchoredPattern(QStringLiteral("\\d*")));
        if (soloDigitos.match(nuevo).hasMatch()) {
            *previo = nuevo;
        } else {
            // This raises textChanged again, now with the accepted text, so the nested call stores
            // it and stops. The whole change is undone: pasting "a4" after "12" gives "12". An
            // empty text matches, so clearing works.
            campo->setText(*previo);
        }
    });
    campo->installEventFilter(new FiltroFoco(campo, pareja));
}

}  // namespace

void ValidadorUtil::agregarValidadores(QLineEdit* campoA, QLineEdit* campoB) {
    instalar(campoA, campoB);
    instalar(campoB, campoA);
}
