/*
 * Makes and checks the keys of models and gives model managers their default behaviour.
 * Single-template operations throw until a subclass overrides them. The overloads for whole models
 * and for automatic keys call those single-template operations virtually, so a subclass that
 * supplies them gets the others as well.
 */
#include "Kernel/common/src/SdkPlugins/Model.h"

#include <string>

#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Holds 62 characters, the modulus used in newKey. Each of them passes validateKey.
const char kKeyAlphabetG[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char kValidateG[] =
    "void vcv_Model::validateKey( const ebs_String& keyA ) const";

}  // namespace

ebs_String vcv_Model::newKey() const {
  // The fixed starting value makes the result depend only on the keys and their order.
  uint32 h = ebs_random32(uint32(1234));
  for (int32 i = 0; i < size(); ++i) {
    const char* k = key(i).cStr();
    for (const char* c = k; *c != 0; ++c) {
      // The byte is widened as unsigned, so characters above 127 hash alike whether char is signed
      // or not.
      h = ebs_random32(uint32(h * static_cast<uint32>(static_cast<uint8>(*c))));
    }
  }
  std::string text;
  uint32 r = ebs_random32(h);
  text += kKeyAlphabetG[r % 62];
  r = ebs_random32(r);
  text += kKeyAlphabetG[r % 62];
  // A taken key is extended, not redrawn. The text therefore outgrows the longest key held after
  // finitely many steps, and the loop ends.
  while (contains(ebs_String(text.c_str()))) {
    r = ebs_random32(r);
    text += kKeyAlphabetG[r % 62];
  }
  return ebs_String(text.c_str());
}

void vcv_Model::validateKey(const ebs_String& keyA) const {
  for (const char* p = keyA.cStr(); *p != 0; ++p) {
    const uint8 c = static_cast<uint8>(*p);
    // Space would also fail the range test below; testing it first gives it a message of its own.
    if (c == 32) throw ert_Error("%s:\nkey string contains space ' '\n", kValidateG);
    if (c < 33 || c > 126) {
      throw ert_Error("%s:\nkey string contains an invalid character (value %i)\n",
                      kValidateG, static_cast<int32>(c));
    }
    if (c == 34) {
      throw ert_Error("%s:\nkey string contains quotes '\"'\n", kValidateG);
    }
    if (c == 92) {
      throw ert_Error("%s:\nkey string contains backslash '\\'\n", kValidateG);
    }
  }
}

void vcv_ModelManager::notAvailable(const char* signatureA) const {
  // The class named is that of the actual object, so the message points to the subclass lacking
  // the operation.
  throw ert_Error("%s:\nFunction is not available in %s.\n", signatureA,
                  pid().nameE);
}

void vcv_ModelManager::setRelator(const evc_Relator&) {
  notAvailable("void vcv_ModelManager::setRelator( const evc_Relator& relatorA )");
}

void vcv_ModelManager::setMaxModelSize(int32) {
  notAvailable("void vcv_ModelManager::setMaxModelSize( int32 sizeA )");
}

int32 vcv_ModelManager::getMaxModelSize() const {
  notAvailable("int32 vcv_ModelManager::getMaxModelSize() const");
}

float vcv_ModelManager::compare(const evc_Cue&, const vcv_Model&) const {
  notAvailable("float vcv_ModelManager::compare( const evc_Cue& cueA, const "
               "vcv_Model& modelA ) const");
}

float vcv_ModelManager::compare(const vcv_Model&, const vcv_Model&) const {
  notAvailable("float vcv_ModelManager::compare( const vcv_Model& model1A, "
               "const vcv_Model& model2A ) const");
}

bool vcv_ModelManager::accept(const ebs_String&, const evc_Cue&,
                              vcv_Model&) const {
  notAvailable("bool vcv_ModelManager::accept( const ebs_String& keyA, const "
               "evc_Cue& cueA, vcv_Model& modelA ) const");
}

ebs_String vcv_ModelManager::accept(const evc_Cue& cueA,
                                    vcv_Model& modelA) const {
  // The key is taken before the template is offered, because accepting it may change the model and
  // with it the next new key.
  const ebs_String key = modelA.newKey();
  return accept(key, cueA, modelA) ? key : ebs_String("");
}

bool vcv_ModelManager::accept(const vcv_Model& srcA, vcv_Model& dstA) const {
  bool any = false;
  for (int32 i = 0; i < srcA.size(); ++i) {
    const ebs_String key = srcA.key(i);
    // Templates keep their source key. The call stands in the condition so that it runs for every
    // template, even after one was accepted.
    if (accept(key, srcA.cueByKey(key), dstA)) any = true;
  }
  return any;
}

bool vcv_ModelManager::reject(const evc_Cue&, vcv_Model&) const {
  notAvailable("bool vcv_ModelManager::reject( const evc_Cue& cueA, vcv_Model& "
               "modelA ) const");
}

bool vcv_ModelManager::reject(const vcv_Model& srcA, vcv_Model& dstA) const {
  bool any = false;
  for (int32 i = 0; i < srcA.size(); ++i) {
    // As with accept, an earlier success does not end the loop. An empty source gives false.
    if (reject(srcA.cueByIndex(i), dstA)) any = true;
  }
  return any;
}

bool vcv_ModelManager::shrink(int32, vcv_Model&) const {
  notAvailable("bool vcv_ModelManager::shrink( int32 sizeA, vcv_Model& modelA "
               ") const");
}
