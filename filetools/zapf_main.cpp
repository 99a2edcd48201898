/*
 * Hands ZapfMain to dos::RunMain and returns its result as exit code.
 */
#include "filetools/zapf.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  return dos::RunMain(argc, argv, ZapfMain);
}
