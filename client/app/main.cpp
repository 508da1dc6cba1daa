/*
 * Keeps the QApplication alive on the stack around runClient's whole run.
 */
#include "app/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return Veltrane::runClient();
}
