// Linked with one layer's library whole and the layers below it: a call from the layer into
// one above it (or beside it) is a symbol left undefined.
int main() {
  return 0;
}
