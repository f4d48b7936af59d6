#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

inline constexpr QStringView InitialWaitText = u"Подождите, идет обработка";

// The wait strip: a borderless always-on-top strip, centred on the screen,
// naming the step the program is busy with.
class WaitStrip : public QWidget
{
    Q_OBJECT
public:
    explicit WaitStrip(QWidget *parent = nullptr);

    // Shows the strip with message and paints it before returning. A strip
    // that is already up keeps its place; a new one is centred anew.
    void ShowWait(const QString &message);
    void HideWait();

    QString message() const;

signals:
    // Each ShowWait, after the strip is painted.
    void messageShown(const QString &message);

private slots:
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void centreOnActiveScreen();
    void paintNow();

    QLabel *m_lblMessage;
    QTimer *m_timer;
};
