// dk4xx-loader: the desktop window of the Tolvane DK4xx PC Loader.
#include "app/TolvaneLoaderPCApp.h"
#include "ui/QtFileChooser.h"
#include "ui/QtUserNotice.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QtUserNotice notice;
    QtFileChooser files;
    CTolvaneLoaderPCApp theApp(notice, files);
    if (!theApp.InitInstance(QApplication::arguments()))
        return theApp.ExitStatus();
    return QApplication::exec();
}
