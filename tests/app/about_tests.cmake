# about window and side command tests
