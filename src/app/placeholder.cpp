// removed once the application sources exist
