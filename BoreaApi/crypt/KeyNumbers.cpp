#include "BoreaApi/crypt/CryptLib.h"
#include "BoreaApi/crypt/EGKeys.h"

namespace QELCrypt {

namespace {

// Beyond this a received key would cost seconds per operation.
constexpr unsigned MAX_MODULUS_BITS = 8 * EG_MAX_KEY_BYTES;
// The digest must fit the subgroup order; the block encoding wants room.
constexpr unsigned MIN_USABLE_MODULUS_BITS = 512;
constexpr unsigned MIN_USABLE_ORDER_BITS = 128;

[[noreturn]] void Refuse(const char* why) { throw CryptException(9, __LINE__, __FILE__, why); }

}  // namespace

DLKeyNumbers DecodeKeyNumbers(const uint8_t* bytes, size_t length, bool withX) {
    DLKeyNumbers k;
    if (!bytes || length == 0) Refuse("Empty key record.");
    try {
        CryptoPP::ByteQueue queue;
        queue.Put(bytes, length);
        queue.MessageEnd();
        {
            CryptoPP::BERSequenceDecoder seq(queue);
            k.p.BERDecode(seq);
            k.q.BERDecode(seq);
            k.g.BERDecode(seq);
            k.y.BERDecode(seq);
            if (withX) {
                k.x.BERDecode(seq);
                k.hasX = true;
            }
            seq.MessageEnd();
        }
        if (queue.MaxRetrievable() != 0) Refuse("Bytes after the key record.");
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    // Numbers the group arithmetic cannot work with (an even or tiny modulus,
    // values outside the group) are refused before the library sees them.
    const CryptoPP::Integer one(1);
    if (k.p.BitCount() > MAX_MODULUS_BITS || k.p <= CryptoPP::Integer(3) || k.p.IsEven()) Refuse("Bad key modulus.");
    if (k.q <= one || k.q >= k.p) Refuse("Bad key subgroup order.");
    if (k.g <= one || k.g >= k.p) Refuse("Bad key generator.");
    if (k.y <= one || k.y >= k.p) Refuse("Bad public key value.");
    if (withX && (k.x < one || k.x >= k.q)) Refuse("Bad private key value.");
    return k;
}

void CheckUsableKey(const DLKeyNumbers& k) {
    if (k.p.BitCount() < MIN_USABLE_MODULUS_BITS) Refuse("Key modulus too small.");
    if (k.q.BitCount() < MIN_USABLE_ORDER_BITS) Refuse("Key subgroup order too small.");
}

std::string EncodeKeyNumbers(const DLKeyNumbers& k, bool withX) {
    std::string out;
    try {
        CryptoPP::StringSink sink(out);
        CryptoPP::DERSequenceEncoder seq(sink);
        k.p.DEREncode(seq);
        k.q.DEREncode(seq);
        k.g.DEREncode(seq);
        k.y.DEREncode(seq);
        if (withX) k.x.DEREncode(seq);
        seq.MessageEnd();
    } catch (const CryptoPP::Exception& e) {
        RaiseLibraryError(e, __LINE__, __FILE__);
    }
    return out;
}

}  // namespace QELCrypt
