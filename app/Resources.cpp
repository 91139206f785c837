/*
 * Registers the built-in resource bundle once per process through a function-local static. Builds
 * the program icon from one PNG for each of seven sizes.
 */
#include "app/Resources.h"

#include <QString>

// The resource name must be used outside any namespace.
static void RegisterLoaderResources()
{
    Q_INIT_RESOURCE(loader);
}

void InitLoaderResources()
{
    static const bool registered = [] {
        RegisterLoaderResources();
        return true;
    }();
    (void)registered;
}

QIcon LoaderIcon()
{
    QIcon icon;
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/dk4xx-loader.png").arg(size), QSize(size, size));
    return icon;
}
