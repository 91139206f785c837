#pragma once
#include <QIcon>

// Registers the program's built-in resources (the icons); safe to call more than once.
void InitLoaderResources();
// The program's icon in all its sizes.
QIcon LoaderIcon();
