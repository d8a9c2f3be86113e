// Linked once per imaging layer with the whole of that layer's library and only the layers
// before it: a call that runs back up to a later layer leaves an undefined symbol.
int main() { return 0; }
