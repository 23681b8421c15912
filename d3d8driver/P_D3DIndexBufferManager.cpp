/*
 * Supplies the shared buffer pool with the request prefix, dump heading and format text used for
 * 16-bit index buffers.
 */
#include "P_D3DIndexBufferManager.h"

P_D3DIndexBufferManager::P_D3DIndexBufferManager(P_D3D* driver)
    : P_D3DBufferPool(driver, {"P_D3DIndexBufferManager::request - ", "free index buffer dump\n", describeFormat})
{}

std::string P_D3DIndexBufferManager::describeFormat(const P_VertexFormat&)
{
    return "Indices ";
}
