/*
 * Reads test files below the directory named by CLIENT_TEST_FILES.
 */
#include "client_test_support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace clienttest {

std::string testFile(const std::string &relativePath)
{
    const std::string path = std::string(CLIENT_TEST_FILES) + "/" + relativePath;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened throws, with the full path in the message.
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace clienttest
