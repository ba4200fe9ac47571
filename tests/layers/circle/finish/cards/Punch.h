/*
 * An empty type that Station derives from in another folder.
 */
#pragma once
struct Punch {};
