// Links one layer library whole with only the layers below it: a call from
// the layer to a folder above it has no definition here, and the link fails.
int main() { return 0; }
