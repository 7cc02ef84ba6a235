// Linked with one game layer whole and only the layers below it: it builds only while nothing in
// the layer calls upwards.
int main() { return 0; }
