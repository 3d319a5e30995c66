// Not built yet: the terminal backend wires itself in here.
int main() { return 1; }
