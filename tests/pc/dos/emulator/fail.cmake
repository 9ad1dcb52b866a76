# Fails a test with MESSAGE.
message(FATAL_ERROR "${MESSAGE}")
