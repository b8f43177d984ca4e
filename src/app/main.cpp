#include <cstdio>

// Replaced by the application object once the window exists.
int main() {
    std::fputs("El terminal todavía no tiene ventana: no hay nada que iniciar.\n", stderr);
    return 1;
}
