#pragma once

#include <QTimer>
#include <QWidget>

// A progress indicator without a value: an arc that turns without end while the
// widget is visible.
class IndicadorProgreso : public QWidget {
    Q_OBJECT
public:
    explicit IndicadorProgreso(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {100, 100}; }
    int angulo() const { return angulo_; }
    bool girando() const { return giro_.isActive(); }

protected:
    void paintEvent(QPaintEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;

private:
    QTimer giro_;
    int angulo_ = 0;
};
