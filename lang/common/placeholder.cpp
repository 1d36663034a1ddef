// removed once the library sources exist
