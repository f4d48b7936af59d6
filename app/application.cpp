/*
 * Gives the QApplication its names, version, icon and tooltip palette, then installs the Qt
 * translations; it needs the application object to exist already.
 */
#include "app/application.h"

#include "gui/shell/qttranslations.h"
#include "gui/widgets/guicommon.h"

#include <QApplication>
#include <QIcon>
#include <QToolTip>

using namespace Qt::StringLiterals;

void SetUpApplication(QApplication &app)
{
    QApplication::setApplicationName(u"ruvalo"_s);
    QApplication::setApplicationDisplayName(ApplicationTitle.toString());
    QApplication::setApplicationVersion(u"2.1"_s);
    QApplication::setDesktopFileName(u"ruvalo"_s);
    QApplication::setWindowIcon(programIcon());
    // Every tooltip of the program shows on the pale blue of the grid.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, PaleBlueColor);
    tips.setColor(QPalette::ToolTipText, Qt::black);
    // The palette is copied, changed and set back, so the other tooltip roles keep their defaults.
    QToolTip::setPalette(tips);
    InstallQtTranslations(app);
}
