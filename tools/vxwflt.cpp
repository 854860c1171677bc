#include <cstdio>
#include <vxwflt.h>
int main() { std::puts("vxwflt"); return 0; }
