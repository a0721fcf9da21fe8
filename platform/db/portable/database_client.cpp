/*
 * Leaves LoadDatabaseClient empty, so calling it never loads or fails.
 */
#include "platform/db/database_client.h"

void LoadDatabaseClient() {}
