// Not built yet: the ncurses terminal backend.
namespace platform {
void terminal_backend_placeholder() {}
}
