/*
 * Holds the full C++ signature of vtk_DCR member functions as character arrays, from return type
 * to trailing const. Since the arrays are inline constexpr, several source files can include them
 * while the program keeps one copy of each, and a pointer to a text stays valid for the whole run.
 * The texts are plain data that the compiler never compares with the declarations, so renaming a
 * function or parameter leaves its text as it was. Where overloads share a C++ name, the
 * constants' names tell them apart.
 */
#ifndef KERNEL_COMMON_SRC_TOOLKIT_SIGNATURES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_SIGNATURES_H_

// The signature texts that begin the toolkit's error messages, in one
// place (fixed strings, each as the toolkit has always printed it).
namespace vtk_signatures {

// vtk_DCR
inline constexpr char kTrackID[] = "int32 vtk_DCR::trackID() const";
inline constexpr char kImageID[] = "int32 vtk_DCR::imageID() const";
inline constexpr char kImageNr[] = "int32 vtk_DCR::imageNr() const";
// The setter has the same C++ name as the getter, imageID, so only the constant's name carries
// "Set". In a printed message the two differ by return type, parameter list and the trailing
// const. The pairs for imageNr, confidence and approved work the same way.
inline constexpr char kSetImageID[] = "void vtk_DCR::imageID( int32 imageIDA )";
inline constexpr char kSetImageNr[] = "void vtk_DCR::imageNr( int32 imageNrA )";
inline constexpr char kGetImageTag[] =
    "void vtk_DCR::getImageTag( char* stringBufA, int32 bufLengthA ) const";
inline constexpr char kPutImageTag[] =
    "void vtk_DCR::putImageTag( const char* imageTagA )";
// Adjacent literals are joined with nothing between them, so the space at a break has to stand
// inside one of the pieces. Here it closes the first one; without it the text would read "float&
// xMaxA,float& yMaxA".
inline constexpr char kBoundingBoxRefs[] =
    "void vtk_DCR::boundingBox( float& xMinA, float& yMinA, float& xMaxA, "
    "float& yMaxA ) const";
// A function of its own, not an overload of boundingBox: this one takes four pointers where the
// other takes four references.
inline constexpr char kGetBoundingBox[] =
    "void vtk_DCR::getBoundingBox( float* xMinPtrA, float* yMinPtrA, float* "
    "xMaxPtrA, float* yMaxPtrA ) const";
inline constexpr char kNumberOfNodes[] = "int32 vtk_DCR::numberOfNodes() const";
// The three coordinate getters and nodeID take an index, which callers run from 0 to
// numberOfNodes() - 1, while getNodePosition and getSurfaceNormal take a node id. The parameter
// name in the text shows which of the two a failing call was given.
inline constexpr char kNodeXPosition[] =
    "float vtk_DCR::nodeXPosition( int32 indexA ) const";
inline constexpr char kNodeYPosition[] =
    "float vtk_DCR::nodeYPosition( int32 indexA ) const";
inline constexpr char kNodeZPosition[] =
    "float vtk_DCR::nodeZPosition( int32 indexA ) const";
inline constexpr char kNodeID[] = "int32 vtk_DCR::nodeID( int32 indexA ) const";
inline constexpr char kGetNodePosition[] =
    "bool vtk_DCR::getNodePosition( int32 nodeIdA, float* xPtrA, float* "
    "yPtrA, float* zPtrA ) const";
inline constexpr char kGetSurfaceNormal[] =
    "bool vtk_DCR::getSurfaceNormal( int nodeIdA, float* xPtrA, float* yPtrA, "
    "float* zPtrA ) const";
inline constexpr char kConfidence[] = "float vtk_DCR::confidence() const";
inline constexpr char kSetConfidence[] =
    "void vtk_DCR::confidence( float confidenceA )";
inline constexpr char kClassConfidence[] =
    "float vtk_DCR::classConfidence( vtk_ObjectClassType classTypeA ) const";
inline constexpr char kApproved[] = "bool vtk_DCR::approved() const";
inline constexpr char kSetApproved[] = "void vtk_DCR::approved( bool approvedA )";
inline constexpr char kAcquisitionTime[] =
    "double vtk_DCR::acquisitionTime() const";
inline constexpr char kAge[] = "float vtk_DCR::age() const";
inline constexpr char kGetPoseAngles[] =
    "bool vtk_DCR::getPoseAngles( float* tiltPtrA, float* panPtrA, float* "
    "rollPtrA ) const";
inline constexpr char kGetPoseMatrix[] =
    "bool vtk_DCR::getPoseMatrix( float* xxA, float* xyA, float* xzA, float* "
    "yxA, float* yyA, float* yzA, foat* zxA, float* zyA, float* zzA ) const";
inline constexpr char kGetLightInfo[] =
    "bool vtk_DCR::getLightInfo( float* xA, float* yA, float* zA, float* "
    "ambientA ) const";
inline constexpr char kUserDataSize[] = "uint32 vtk_DCR::userDataSize() const";
// Has no trailing const, unlike getTemplate and getPreTemplate, which otherwise take the same
// parameters.
inline constexpr char kGetUserData[] =
    "uint32 vtk_DCR::getUserData( void* bufferPtrA, uint32 bufferSizeA )";
inline constexpr char kPutUserData[] =
    "void vtk_DCR::putUserData( const void* bufferPtrA, uint32 bufferSizeA )";
inline constexpr char kSetFaceCoordinates[] =
    "void vtk_DCR::setFaceCoordinates( float xEyeLftA, float yEyeLftA,  float "
    "xEyeRgtA, float yEyeRgtA, float xMouthCtrA, float yMouthCtrA )";
// The name write covers two overloads, told apart by their parameters: this one takes a file name
// and returns nothing, the one in kWriteMem takes a buffer with its size and returns an int32.
inline constexpr char kWriteFile[] = "void vtk_DCR::write( const char* fileA ) const";
inline constexpr char kReadFile[] = "void vtk_DCR::read( const char* fileA )";
inline constexpr char kWriteMemSize[] = "uint32 vtk_DCR::writeMemSize() const";
inline constexpr char kWriteMem[] =
    "int32 vtk_DCR::write( void* bufferPtrA, int32 bufferSizeA ) const";
// As an array the text knows its own length: sizeof counts the terminating zero and gives 21 here,
// strlen gives 20. Once passed on as a const char* only strlen still works.
inline constexpr char kFree[] = "void vtk_DCR::free()";
inline constexpr char kCopy[] =
    "ebs_Object& vtk_DCR::copy( const ebs_Object& objectA )";
inline constexpr char kPutImage[] =
    "void vtk_DCR::putImage( const void* bufferPtrA, uint32 widthA, uint32 "
    "heightA, vtk_ImageType typeA, uint32 rowStrideA )";
inline constexpr char kPutRGBInGrayscaleImage[] =
    "void vtk_DCR::putRGBInGrayscaleImage( const void* bufferPtrA, uint32 "
    "widthA, uint32 heightA, uint32 rowStrideA )";
// The function is called putImage like the one in kPutImage; "Planar" occurs in the constant's
// name alone. A search for a printed message therefore has to go by the parameters, here three
// buffers, each with its own pixel and row stride.
inline constexpr char kPutPlanarImage[] =
    "void vtk_DCR::putImage( int widtA, int heightA, const void* yBufferPtrA, "
    "int yPixelStrideA, int yRowStrideA, const void* uBufferPtrA, int "
    "uPixelStrideA, int uRowStrideA, const void* vBufferPtrA, int "
    "vPixelStrideA, int vRowStrideA, vtk_ImageType typeA )";
inline constexpr char kReadGrayByteImage[] =
    "void vtk_DCR::readGrayByteImage( const char* fileA )";
inline constexpr char kReadImage[] = "void vtk_DCR::readImage( const char* fileA )";
inline constexpr char kImageSize[] =
    "int vtk_DCR::imageSize( vtk_ImageType typeA, int* widthPtrA, int* "
    "heightPtrA ) const";
inline constexpr char kGetImage[] =
    "void vtk_DCR::getImage( vtk_ImageType typeA, int* widthPtrA, int* "
    "heightPtrA, void* bufferPtrA, int bufferSizeA ) const";
inline constexpr char kImageWidth[] = "int32 vtk_DCR::imageWidth() const";
inline constexpr char kImageHeight[] = "int32 vtk_DCR::imageHeight() const";
// Being non-const, this function can't be called through a const vtk_DCR&; a caller holding one
// has to copy the handle first, as SampleConverter::extract does.
inline constexpr char kGetGrayByteImage[] =
    "uint32 vtk_DCR::getGrayByteImage( void* bufferPtrA, uint32 bufferSizeA )";
inline constexpr char kTemplateSize[] = "uint32 vtk_DCR::templateSize() const";
inline constexpr char kGetTemplate[] =
    "uint32 vtk_DCR::getTemplate( void* bufferPtrA, uint32 bufferSizeA ) const";
inline constexpr char kPreTemplateSize[] =
    "uint32 vtk_DCR::preTemplateSize() const";
inline constexpr char kGetPreTemplate[] =
    "uint32 vtk_DCR::getPreTemplate( void* bufferPtrA, uint32 bufferSizeA ) "
    "const";
inline constexpr char kPutPreTemplate[] =
    "void vtk_DCR::putPreTemplate( const void* bufferPtrA, unsigned int "
    "bufferSizeA )";
inline constexpr char kReadPreTemplate[] =
    "void vtk_DCR::readPreTemplate( const char* fileA )";
inline constexpr char kConvertPreTemplate[] =
    "void vtk_DCR::convertPreTemplateIntoDetection()";

}  // namespace vtk_signatures

#endif  // KERNEL_COMMON_SRC_TOOLKIT_SIGNATURES_H_
