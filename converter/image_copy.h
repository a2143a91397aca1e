//===-- image_copy.h - the load image into a COM or BIN file --------------===//
#ifndef CONVERTER_IMAGE_COPY_H
#define CONVERTER_IMAGE_COPY_H

#include "converter/conversion_job.h"

namespace converter {

/// Copies the load image from the entry point to its end into the output, in
/// chunks of at most TRANSFER_BUFFER_SIZE bytes, then closes the input and
/// puts the output in place of what its name held. Gives false when the
/// output could not be closed or put in place (it is discarded then). Ends
/// the run through fail_conversion when the seek, a read or a write fails.
bool copy_image(ConversionJob& job);

}  // namespace converter

#endif
