#include "app/application.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Veltrane::applyApplicationIdentity();

    QTextStream(stdout) << "Norvastile client: the main window is not available in this build yet."
                        << Qt::endl;
    return 0;
}
