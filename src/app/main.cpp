int main() { return 1; } // replaced by the application's start-up
