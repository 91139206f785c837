// SHA-256 against the examples of FIPS 180-4 and digests around the padding's boundaries, whatever
// the pieces the bytes come in.
#include "engine/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Digest(std::string_view text)
{
    Sha256 hash;
    hash.Add(text);
    return Sha256::Hex(hash.Finish());
}

struct Vector {
    std::string input;
    std::string_view digest;
};

const Vector kVectors[] {
    { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
    { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
    // 56 bytes: the length no longer fits the first block.
    { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
        "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
    { std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    // Around the padding's boundaries: the last length that fits one block, and a whole block.
    { std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072" },
    { std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2" },
    { std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c" },
};

TEST(Sha256Test, KnownDigests)
{
    for (const Vector& vector : kVectors)
        EXPECT_EQ(Digest(vector.input), vector.digest) << vector.input.size() << " bytes";
}

// The digest does not depend on how the bytes are handed over.
TEST(Sha256Test, SameDigestWhateverThePieces)
{
    const std::string text = kVectors[3].input + kVectors[2].input;
    const std::string whole = Digest(text);
    for (std::size_t split = 0; split <= text.size(); ++split) {
        Sha256 hash;
        hash.Add(std::string_view(text).substr(0, split));
        hash.Add(std::string_view(text).substr(split));
        ASSERT_EQ(Sha256::Hex(hash.Finish()), whole) << "split at " << split;
    }
    for (std::size_t length = 50; length <= 130; ++length) {
        const std::string bytes(length, 'q');
        Sha256 byByte;
        for (const char c : bytes)
            byByte.Add(std::string_view(&c, 1));
        ASSERT_EQ(Sha256::Hex(byByte.Finish()), Digest(bytes)) << "length " << length;
    }
}

} // namespace
