// dk4xx-matrix-table: prints the fault matrix as the README shows it.
#include "FaultMatrix.h"

#include <cstdio>

int main()
{
    std::fputs(matrix::MarkdownTable().c_str(), stdout);
    return 0;
}
