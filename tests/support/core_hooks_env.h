// The crash log every test program writes to: a file in a private temporary
// folder, so a test that ends the runtime on purpose leaves nothing in the
// folder the tests run from.
#pragma once

// Empty before the test environment is set up.
const char* test_crash_log_path();
